-- Arithmetic check of a bid list: prices, line amounts and totals of the
-- working rows (ZT_) must add up. A pair of amounts (A, B) is a finding when
-- A > B + 0.5 or A < B - 0.6; which amount is A is fixed per rule, and every
-- sum is rounded to 2 decimals first. Amounts are compared as numbers.
-- TBZ and JSZ keep each rule's values as they are: the first rule's are
-- written without a column's affinity (unary +), which the union would
-- otherwise impose on every rule's values.
-- Every unit-level finding is joined to its unit and single project; one of
-- a unit the working project does not hold is dropped. UNION writes
-- identical findings once.
insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB)
select bd.ID, xm.XMID, xm.XMMC, zy.ZYID, u.ZYMC, u.JYLB, u.BQXH, u.JLROWID, u.BQMC, u.LX, u.HH, u.BM, u.MC,
       u.TBZ, u.JSZ, u.CWLB
  from ZT_BDXX bd
  join ZT_XMXX xm
  join ZT_ZYXX zy on zy.XMID = xm.XMID
  join (
    -- 1. Unit price against its parts (A the reported price).
    select c.ZYID as ZYID, c.ZYMC as ZYMC,
           case c.SJLB when 2 then 5 else 6 end as JYLB,
           case c.SJLB when 2 then 2 else 3 end as BQXH,
           c.ZMID as JLROWID,
           case c.SJLB when 2 then '分部分项' else '技术措施' end as BQMC,
           case c.SJLB when 2 then '分部分项' else '技术措施' end
             || '综合单价≠人工费+材料费+机械费+管理费+利润+风险费' as LX,
           '' as HH, c.XMBM as BM, c.XMMC as MC, +c.QDZHDJ as TBZ, c.B as JSZ, 1 as CWLB
      from (select q.ZYID, zy.ZYMC, q.SJLB, q.ZMID, q.XMBM, q.XMMC, q.QDZHDJ,
                   round(ifnull(q.QDZHDJ, 0), 2) as A,
                   round(ifnull(q.QDRGF, 0) + ifnull(q.QDCLF, 0) + ifnull(q.QDJXF, 0) + ifnull(q.QDGLF, 0)
                         + ifnull(q.QDLR, 0) + ifnull(q.FXFDJ, 0), 2) as B
              from ZT_FBFXQD q
              join ZT_ZYXX zy on zy.ZYID = q.ZYID
             where q.SJLB in (2, 4)) c
     where c.A > c.B + 0.5 or c.A < c.B - 0.6
    union
    -- 2. Line amount against price times quantity (A the reported amount).
    select c.ZYID, c.ZYMC,
           case c.SJLB when 2 then 5 else 6 end,
           case c.SJLB when 2 then 2 else 3 end,
           c.ZMID,
           case c.SJLB when 2 then '分部分项' else '技术措施' end,
           case c.SJLB when 2 then '分部分项' else '技术措施' end || '合价≠综合单价×工程数量',
           '', c.XMBM, c.XMMC, c.HJ, c.B, 1
      from (select q.ZYID, zy.ZYMC, q.SJLB, q.ZMID, q.XMBM, q.XMMC, q.HJ,
                   round(ifnull(q.HJ, 0), 2) as A,
                   round(ifnull(q.QDZHDJ, 0) * ifnull(q.GCSL, 0), 2) as B
              from ZT_FBFXQD q
              join ZT_ZYXX zy on zy.ZYID = q.ZYID
             where q.SJLB in (2, 4)) c
     where c.A > c.B + 0.5 or c.A < c.B - 0.6
    union
    -- 3. The unit's bill total (A the sum of the items' amounts).
    select f.ZYID, zy.ZYMC, 4, 1, f.ID, '分部分项工程费',
           '【单位工程信息汇总】中分部分项工程' || '不等于' || '【分部分项工程量清单】中所有合价' || '之和',
           '', 2, '分部分项工程费', f.JE, s.A, 1
      from ZT_ZYFYB f
      join ZT_ZYXX zy on zy.ZYID = f.ZYID
      join (select ZYID, round(sum(HJ), 2) as A from ZT_FBFXQD where SJLB = 2 group by ZYID) s
        on s.ZYID = f.ZYID
     where f.FYLB = 1 and (s.A > f.JE + 0.5 or s.A < f.JE - 0.6)
    union
    -- 4. The unit's measures total, for units with technical measure items
    -- and organisational measures (A their sum).
    select f.ZYID, zy.ZYMC, 4, 1, f.ID, '措施项目',
           '【单位工程费用汇总表】中措施项目≠组织措施项+技术措施项', '', 4, '措施项目', f.JE, s.A, 1
      from ZT_ZYFYB f
      join ZT_ZYXX zy on zy.ZYID = f.ZYID
      join (select t.ZYID as ZYID, round(round(t.S, 2) + round(o.S, 2), 2) as A
              from (select ZYID, sum(HJ) as S from ZT_FBFXQD where SJLB = 4 group by ZYID) t
              join (select ZYID, sum(JE) as S from ZT_ZYFYMXB where FYLB = 21 group by ZYID) o
                on o.ZYID = t.ZYID) s
        on s.ZYID = f.ZYID
     where f.FYLB = 2 and (s.A > f.JE + 0.5 or s.A < f.JE - 0.6)
    union
    -- 5. The unit's total against its parts (A the sum of the parts).
    select s.ZYID, zy.ZYMC, 4, 1, 0, '单位工程费用汇总表',
           '【单位工程】工程造价 ≠ 分部分项工程费+措施项目费+其他项目费+规费+政策性调价+税金',
           'SJ', 0, '费用汇总表', s.B, s.A, 1
      from (select ZYID,
                   round(sum(case when FYLB in (1, 2, 3, 4, 5, 6) then JE end), 2) as A,
                   round(sum(case when FYLB = 7 then JE end), 2) as B
              from ZT_ZYFYB group by ZYID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
     where s.A > s.B + 0.5 or s.A < s.B - 0.6
    union
    -- 6. The single project's total against its units' totals (A the stored
    -- total), filed under its first unit.
    select s.ZYID, zy.ZYMC, 4, 1, 0, '单项工程信息',
           '【单项工程信息】中单项工程费不等于各【单位工程信息汇总】中工程总造价',
           'SJ', 0, '单项工程项目总价', s.B, s.A, 1
      from (select min(u.ZYID) as ZYID, round(x.XMZJ, 2) as A, round(sum(f.JE), 2) as B
              from ZT_XMXX x
              join ZT_ZYXX u on u.XMID = x.XMID
              join ZT_ZYFYB f on f.ZYID = u.ZYID and f.FYLB = 7
             group by x.XMID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
     where s.A > s.B + 0.5 or s.A < s.B - 0.6
    union
    -- 7. A fee line against its base times its rate (A the computed amount).
    select c.ZYID, zy.ZYMC, 4, 1, c.ID, '费用汇总表', c.FYMC || '≠计算基数金额×费率',
           '', c.FYLB, c.FYMC, c.JE, c.A, 1
      from (select ID, ZYID, FYLB, FYMC, JE, round(JSJSJE * JFXS * 0.01, 2) as A, round(JE, 2) as B
              from ZT_ZYFYB) c
      join ZT_ZYXX zy on zy.ZYID = c.ZYID
     where c.A > c.B + 0.5 or c.A < c.B - 0.6
    union
    -- 8. An other-item line against quantity times price (A the product).
    select c.ZYID, zy.ZYMC, 4, 1, c.ID, '其他项目', c.MC || '≠数量×单价',
           '', c.FYLB, c.MC, c.JE, c.A, 1
      from (select ID, ZYID, FYLB, MC, JE, round(SL * DJ, 2) as A, round(JE, 2) as B
              from ZT_ZYFYMXB where FYLB <> 21 and LB <> 0) c
      join ZT_ZYXX zy on zy.ZYID = c.ZYID
     where c.A > c.B + 0.5 or c.A < c.B - 0.6
    union
    -- 9. The unit's other items total (A the sum of the items).
    select o.ZYID, zy.ZYMC, 4, 1, 0, '其他项目费',
           '【单位工程信息汇总】中其他项目费≠暂列金额+专业暂估价+计日工费+总承包服务费+其他费用',
           'QTXM', 0, '其他项目费', f.B, o.A, 1
      from (select ZYID, round(sum(JE), 2) as A
              from ZT_ZYFYMXB where FYLB = 37 and LB between 0 and 4 group by ZYID) o
      join (select ZYID, round(sum(JE), 2) as B from ZT_ZYFYB where FYLB = 3 group by ZYID) f
        on f.ZYID = o.ZYID
      join ZT_ZYXX zy on zy.ZYID = o.ZYID
     where o.A > f.B + 0.5 or o.A < f.B - 0.6
  ) u on u.ZYID = zy.ZYID
union
-- 10. The section's price against its single projects' totals (A their sum):
-- the bid price of a bid section, the control price of a control-price one.
select s.BDID, '', '', '', '', 1, 1, 0, '标段信息', '【标段信息】中投标价格不等于各单项工程造价之和',
       '1-3-2-1', 0, '投标价格', s.B, s.A, 1
  from (select bd.ID as BDID, x.A as A,
               case bd.WJLX when 2 then b.TBZJ when 3 then b.KZJZJ else 0 end as B
          from ZT_BDXX bd
          join ZT_BDXX_BCB b on b.WJLX = bd.WJLX
          join (select round(sum(XMZJ), 2) as A from ZT_XMXX) x) s
 where s.A > s.B + 0.5 or s.A < s.B - 0.6
