-- Compliance check of a priced bill in the bid: the bid's rows (unprefixed
-- tables) against the tender's copy (M_), and the entries a bid must fill.
-- Each rule gives the finding of one unit project; the findings are joined
-- to the bid's unit projects, single projects and section, so one of a unit
-- the bid does not hold is dropped. UNION writes identical findings once.
-- TBZ and JSZ keep texts and numbers as they are: the first rule's values
-- carry no column affinity (unary +), which the union would otherwise give
-- every rule's values.
-- "No row on the other side" is a LEFT JOIN on the other side's index by
-- unit project, missing the match: one index search per row, never a scan.
insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB)
select bd.ID, xm.XMID, xm.XMMC, zy.ZYID, u.ZYMC, u.JYLB, u.BQXH, u.JLROWID, u.BQMC, u.LX, u.HH, u.BM, u.MC,
       u.TBZ, u.JSZ, u.CWLB
  from BDXX bd
  join XMXX xm
  join ZYXX zy on zy.XMID = xm.XMID
  join (
    -- 1. Deleted bill row: a tender row the bid does not hold.
    select m.ZYID as ZYID, mz.ZYMC as ZYMC,
           case m.SJLB when 2 then 5 else 6 end as JYLB,
           case m.SJLB when 2 then 2 else 3 end as BQXH,
           m.ZMID as JLROWID,
           case m.SJLB when 2 then '分部分项' else '单价措施' end as BQMC,
           case m.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【删除项】，与招标文件清单不一致' as LX,
           '' as HH, m.XMBM as BM, m.XMMC as MC, '' as TBZ, +m.XMMC as JSZ, 1 as CWLB
      from M_FBFXQD m
      left join M_ZYXX mz on mz.ZYID = m.ZYID
      left join FBFXQD z on z.ZYID = m.ZYID and z.SJLB = m.SJLB and z.XMBM = m.XMBM
     where m.SJLB in (2, 4) and z.ZMID is null
    union
    -- 2. Added bill row: a bid row the tender does not hold.
    select z.ZYID, zy.ZYMC,
           case z.SJLB when 2 then 5 else 6 end,
           case z.SJLB when 2 then 2 else 3 end,
           z.ZMID,
           case z.SJLB when 2 then '分部分项' else '单价措施' end,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【增加项】，与招标文件清单不一致',
           '', z.XMBM, z.XMMC, z.XMMC, '', 1
      from FBFXQD z
      join ZYXX zy on zy.ZYID = z.ZYID
      left join M_FBFXQD m on m.ZYID = z.ZYID and m.SJLB = z.SJLB and m.XMBM = z.XMBM
     where z.SJLB in (2, 4) and m.ZMID is null
    union
    -- 3. Changed bill row: name, features, unit or quantity differ once trimmed.
    select z.ZYID, zy.ZYMC,
           case z.SJLB when 2 then 5 else 6 end,
           case z.SJLB when 2 then 2 else 3 end,
           z.ZMID,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【修改项】，与招标文件清单不一致',
           '', z.XMBM, z.XMMC,
           '[' || trim(ifnull(z.XMMC, '')) || '][' || trim(ifnull(z.XMTZ, '')) || ']['
             || trim(ifnull(z.JLDW, '')) || '][' || trim(ifnull(z.GCSL, 0)) || ']',
           '[' || trim(ifnull(m.XMMC, '')) || '][' || trim(ifnull(m.XMTZ, '')) || ']['
             || trim(ifnull(m.JLDW, '')) || '][' || trim(ifnull(m.GCSL, 0)) || ']',
           1
      from FBFXQD z
      join ZYXX zy on zy.ZYID = z.ZYID
      join M_FBFXQD m on m.ZYID = z.ZYID and m.SJLB = z.SJLB and m.XMBM = z.XMBM
     where z.SJLB in (2, 4)
       and (trim(ifnull(z.XMMC, '')) <> trim(ifnull(m.XMMC, ''))
         or trim(ifnull(z.XMTZ, '')) <> trim(ifnull(m.XMTZ, ''))
         or trim(ifnull(z.JLDW, '')) <> trim(ifnull(m.JLDW, ''))
         or trim(ifnull(z.GCSL, 0)) <> trim(ifnull(m.GCSL, 0)))
    union
    -- 4. Unit price missing or not above 0.
    select z.ZYID, zy.ZYMC,
           case z.SJLB when 2 then 5 else 6 end,
           case z.SJLB when 2 then 2 else 3 end,
           z.ZMID,
           case z.SJLB when 2 then '分部分项' else '单价措施' end,
           case z.SJLB when 2 then '分部分项清单项' else '单价措施清单项' end || '综合单价未填报',
           '', z.XMBM, z.XMMC, '', '', 1
      from FBFXQD z
      join ZYXX zy on zy.ZYID = z.ZYID
     where z.SJLB in (2, 4) and (z.QDZHDJ is null or z.QDZHDJ <= 0)
    union
    -- 5. A material's price in the material table differs from its price in
    -- the contents of a bill item of the same unit project.
    select f.ZYID, zy.ZYMC, 5, 2, f.ZMID, '分部分项',
           '材料表中单价(' || ifnull(c.SCJ, '') || ')与组成清单单价中的单价(' || ifnull(h.SCJ, '') || ')必须一致',
           '', f.XMBM, f.XMMC, h.SCJ, c.SCJ, 1
      from FBFXQD f
      join ZYXX zy on zy.ZYID = f.ZYID
      join HLB h on h.ZMID = f.ZMID
      join CJHZB c on c.ZYID = f.ZYID and c.CJBH = h.CJBH
     where f.SJLB = 2
       and h.CJLB in (3, 4, 6) and c.CJLB in (3, 4, 6)
       and trim(ifnull(c.GG, '')) = trim(ifnull(h.GG, ''))
       and trim(ifnull(c.DW, '')) = trim(ifnull(h.DW, ''))
       and trim(ifnull(c.CJMC, '')) = trim(ifnull(h.CJMC, ''))
       and ifnull(c.SCJ, 0) <> ifnull(h.SCJ, 0)
    union
    -- 6. Added fee detail row: no tender row of the unit and fee class has its name.
    select z.ZYID, zy.ZYMC,
           case z.FYLB when 21 then 7 when 31 then 9 when 322 then 11 when 41 then 4 when 51 then 4 else 12 end,
           1, 0,
           case z.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 322 then '专业暂估价'
                       when 41 then '规费' when 51 then '税金' else '计日工' end,
           case z.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 322 then '专业暂估价'
                       when 41 then '规费' when 51 then '税金' else '计日工' end
             || '存在【增加项】，与招标文件清单不一致',
           '', z.FYBM, z.MC, z.MC, '', 1
      from ZYFYMXB z
      join ZYXX zy on zy.ZYID = z.ZYID
      left join M_ZYFYMXB m on m.ZYID = z.ZYID and m.FYLB = z.FYLB
                           and ifnull(m.BZ, '') not in ('GF', 'SJ')
                           and trim(ifnull(m.MC, '')) = trim(ifnull(z.MC, ''))
     where z.FYLB in (21, 31, 322, 331, 332, 333, 41, 51) and ifnull(z.BZ, '') not in ('GF', 'SJ')
       and m.ID is null
    union
    -- 7. Deleted fee detail row: a tender row no bid row of the unit and fee class names.
    select m.ZYID, mz.ZYMC,
           case m.FYLB when 21 then 7 when 31 then 9 when 322 then 11 when 41 then 4 when 51 then 4 else 12 end,
           1, 0,
           case m.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 322 then '专业暂估价'
                       when 41 then '规费' when 51 then '税金' else '计日工' end,
           case m.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 322 then '专业暂估价'
                       when 41 then '规费' when 51 then '税金' else '计日工' end
             || '存在【删除项】，与招标文件清单不一致',
           '', m.FYBM, m.MC, '', m.MC, 1
      from M_ZYFYMXB m
      left join M_ZYXX mz on mz.ZYID = m.ZYID
      left join ZYFYMXB z on z.ZYID = m.ZYID and z.FYLB = m.FYLB
                         and ifnull(z.BZ, '') not in ('GF', 'SJ')
                         and trim(ifnull(z.MC, '')) = trim(ifnull(m.MC, ''))
     where m.FYLB in (21, 31, 322, 331, 332, 333, 41, 51) and ifnull(m.BZ, '') not in ('GF', 'SJ')
       and z.ID is null
    union
    -- 8. Rates of lump-sum measures and general contracting service fixed by the tender.
    select z.ZYID, zy.ZYMC,
           case z.FYLB when 21 then 7 else 13 end, 1, z.XH,
           case z.FYLB when 21 then '总价措施' else '总承包服务费' end,
           '费率与招标文件不一致', '', z.FYLB, z.MC, m.DJ, z.DJ, 1
      from ZYFYMXB z
      join ZYXX zy on zy.ZYID = z.ZYID
      join M_ZYFYMXB m on m.ZYID = z.ZYID and m.FYLB = z.FYLB and m.MC = z.MC
     where z.FYLB in (21, 34) and trim(ifnull(m.MC, '')) <> ''
       and round(ifnull(z.DJ, 0), 5) <> round(ifnull(m.DJ, 0), 5)
    union
    -- 9. Added main material.
    select c.ZYID, zy.ZYMC, 14, 1, 0, '主要材料', '主要材料存在【增加项】，与招标文件清单不一致',
           '', c.CJBH, c.CJMC, c.CJMC, '', 1
      from CJHZB c
      join ZYXX zy on zy.ZYID = c.ZYID
      left join M_CJHZB m on m.ZYID = c.ZYID and m.CJBH = c.CJBH and m.ZYCL = 1
                         and trim(ifnull(m.CJMC, '')) = trim(ifnull(c.CJMC, ''))
                         and trim(ifnull(m.GG, '')) = trim(ifnull(c.GG, ''))
                         and trim(ifnull(m.DW, '')) = trim(ifnull(c.DW, ''))
     where c.ZYCL = 1 and m.ID is null
    union
    -- 10. Deleted main material.
    select m.ZYID, mz.ZYMC, 14, 1, 0, '主要材料', '主要材料存在【删除项】，与招标文件清单不一致',
           '', m.CJBH, m.CJMC, '', m.CJMC, 1
      from M_CJHZB m
      left join M_ZYXX mz on mz.ZYID = m.ZYID
      left join CJHZB c on c.ZYID = m.ZYID and c.CJBH = m.CJBH and c.ZYCL = 1
                       and trim(ifnull(c.CJMC, '')) = trim(ifnull(m.CJMC, ''))
                       and trim(ifnull(c.GG, '')) = trim(ifnull(m.GG, ''))
                       and trim(ifnull(c.DW, '')) = trim(ifnull(m.DW, ''))
     where m.ZYCL = 1 and c.ID is null
    union
    -- 11. A rate the tender fixes was changed.
    select m.ZYID, mz.ZYMC, 4, 1, 0, '单位工程信息', '费率存在【修改项】，与招标文件清单不一致',
           '', m.FYBM, m.FYMC, m.JFXS, z.JFXS, 1
      from M_ZYFYB m
      left join M_ZYXX mz on mz.ZYID = m.ZYID
      join ZYFYB z on z.ZYID = m.ZYID and z.BZ = m.BZ
     where trim(m.FLTBBZ) = '1' and ifnull(z.JFXS, '') <> ifnull(m.JFXS, '')
    union
    -- 12. Main material without quantity or market price.
    select c.ZYID, zy.ZYMC, 14, 1, 0, '主要材料', '主要材料清单项数量和市场价未填报或填报为0或负数',
           '', c.CJBH, c.CJMC, '', '', 1
      from CJHZB c
      join ZYXX zy on zy.ZYID = c.ZYID
     where c.ZYCL = 1
       and (c.HL is null or cast(trim(c.HL) as real) <= 0 or c.SCJ is null or cast(trim(c.SCJ) as real) <= 0)
    union
    -- 13. A fee row's amount differs from the total the unit project keeps.
    select t.ZYID, t.ZYMC, 4, 1, 0, '单位工程信息',
           '单位工程信息中的【' || trim(ifnull(t.FYMC, '')) || '】保存值不一致',
           '', t.FYBM, trim(ifnull(t.FYMC, '')), t.total, t.JE, 1
      from (select f.ZYID as ZYID, zy.ZYMC as ZYMC, f.FYMC as FYMC, f.FYBM as FYBM, ifnull(f.JE, 0) as JE,
                   ifnull(case f.BZ when 'FBFX' then zy.FBFXQD when 'CSXM' then zy.CSXMQD
                                    when 'JSCS' then zy.JSCSHJ when 'QDAWF' then zy.AQWMFHJ
                                    when 'QTXM' then zy.QTXMQD when 'GF' then zy.QDGF
                                    when 'SJ' then zy.QDSJ when 'GCZJ' then zy.ZYZJ end, 0) as total
              from ZYFYB f
              join ZYXX zy on zy.ZYID = f.ZYID
             where f.BZ in ('FBFX', 'CSXM', 'JSCS', 'QDAWF', 'QTXM', 'GF', 'SJ', 'GCZJ')) t
     where t.total <> t.JE
    union
    -- 14. The safe and civilised construction fee of the measures differs
    -- from the unit project's.
    select z.ZYID, zy.ZYMC, 7, 1, 0, '总价措施费',
           '总价措施中的安全文明施工费与单位工程汇总中的安全文明施工费不一致',
           '', z.FYBM, z.MC, '', '', 1
      from ZYFYMXB z
      join ZYXX zy on zy.ZYID = z.ZYID
     where z.BZ = 'QDAWF' and z.FYLB = 21
       and cast(trim(ifnull(z.JE, 0)) as real) <> cast(trim(ifnull(zy.AQWMFHJ, 0)) as real)
  ) u on u.ZYID = zy.ZYID;
