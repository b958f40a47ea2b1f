-- Compliance check of a control-price file: the working rows (ZT_) against
-- the tender snapshot (M_) the project was made from, and the unit totals
-- against the fee summary that stores them.
-- Every unit-level finding is joined to its unit and single project; one of
-- a unit the working project does not hold is dropped. UNION writes
-- identical findings once.
-- TBZ and JSZ take texts and numbers as they are: the first rule's are
-- written without a column's affinity (unary +), which the union would
-- otherwise impose on every rule's values.
-- A row "without a match" is a LEFT JOIN on the other family's (ZYID, ...)
-- index with the match missing: one index search per row, never a scan.
insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB)
select bd.ID, xm.XMID, xm.XMMC, zy.ZYID, u.ZYMC, u.JYLB, u.BQXH, u.JLROWID, u.BQMC, u.LX, u.HH, u.BM, u.MC,
       u.TBZ, u.JSZ, u.CWLB
  from ZT_BDXX bd
  join ZT_XMXX xm
  join ZT_ZYXX zy on zy.XMID = xm.XMID
  join (
    -- 1. Deleted bill item: a tender item no working item matches.
    select m.ZYID as ZYID, mz.ZYMC as ZYMC,
           case m.SJLB when 2 then 5 else 6 end as JYLB,
           case m.SJLB when 2 then 2 else 3 end as BQXH,
           0 as JLROWID,
           case m.SJLB when 2 then '分部分项' else '技术措施' end as BQMC,
           case m.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【删除项】，与招标文件清单不一致' as LX,
           '' as HH, m.XMBM as BM, m.XMMC as MC, '' as TBZ, +m.XMMC as JSZ, 1 as CWLB
      from M_FBFXQD m
      join M_ZYXX mz on mz.ZYID = m.ZYID
      left join ZT_FBFXQD z on z.ZYID = m.ZYID and z.SJLB = m.SJLB and z.XMBM = m.XMBM
     where m.SJLB in (2, 4) and z.ZMID is null
    union
    -- 2. Added bill item: a working item no tender item matches.
    select z.ZYID, zy.ZYMC,
           case z.SJLB when 2 then 5 else 6 end,
           case z.SJLB when 2 then 2 else 3 end,
           z.ZMID,
           case z.SJLB when 2 then '分部分项' else '技术措施' end,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【增加项】，与招标文件清单不一致',
           '', z.XMBM, z.XMMC, z.XMMC, '', 1
      from ZT_FBFXQD z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
      left join M_FBFXQD m on m.ZYID = z.ZYID and m.SJLB = z.SJLB and m.XMBM = z.XMBM
     where z.SJLB in (2, 4) and m.ZMID is null
    union
    -- 3. Changed bill item: name, features or unit differ once line feeds,
    -- carriage returns and blanks are gone, or the quantity differs as text.
    select z.ZYID, zy.ZYMC,
           case z.SJLB when 2 then 5 else 6 end,
           case z.SJLB when 2 then 2 else 3 end,
           z.ZMID,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end,
           case z.SJLB when 2 then '分部分项清单项' else '技术措施清单项' end
             || '存在【修改项】，与招标文件清单不一致',
           '', z.XMBM,
           trim(replace(replace(replace(ifnull(z.XMMC, '无'), char(10), ''), char(13), ''), ' ', '')),
           '[' || trim(replace(replace(replace(ifnull(z.XMMC, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(replace(replace(replace(ifnull(z.XMTZ, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(replace(replace(replace(ifnull(z.JLDW, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(ifnull(z.GCSL, 0)) || ']',
           '[' || trim(replace(replace(replace(ifnull(m.XMMC, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(replace(replace(replace(ifnull(m.XMTZ, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(replace(replace(replace(ifnull(m.JLDW, '无'), char(10), ''), char(13), ''), ' ', ''))
             || '][' || trim(ifnull(m.GCSL, 0)) || ']',
           1
      from ZT_FBFXQD z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
      join M_FBFXQD m on m.ZYID = z.ZYID and m.SJLB = z.SJLB and m.XMBM = z.XMBM
     where z.SJLB in (2, 4)
       and (trim(replace(replace(replace(ifnull(z.XMMC, '无'), char(10), ''), char(13), ''), ' ', ''))
              <> trim(replace(replace(replace(ifnull(m.XMMC, '无'), char(10), ''), char(13), ''), ' ', ''))
         or trim(replace(replace(replace(ifnull(z.XMTZ, '无'), char(10), ''), char(13), ''), ' ', ''))
              <> trim(replace(replace(replace(ifnull(m.XMTZ, '无'), char(10), ''), char(13), ''), ' ', ''))
         or trim(replace(replace(replace(ifnull(z.JLDW, '无'), char(10), ''), char(13), ''), ' ', ''))
              <> trim(replace(replace(replace(ifnull(m.JLDW, '无'), char(10), ''), char(13), ''), ' ', ''))
         or trim(ifnull(z.GCSL, 0)) <> trim(ifnull(m.GCSL, 0)))
    union
    -- 5. Added fee item: no tender item of the unit and kind has its name.
    select z.ZYID, zy.ZYMC,
           case z.FYLB when 21 then 7 when 31 then 9 when 321 then 10 when 322 then 11
                       when 331 then 12 when 332 then 12 when 333 then 12 when 41 then 4 when 51 then 4 end,
           1, z.ID,
           case z.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 321 then '材料暂估价'
                       when 322 then '专业暂估价' when 331 then '计日工' when 332 then '计日工'
                       when 333 then '计日工' when 41 then '规费' when 51 then '税金' end,
           case z.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 321 then '材料暂估价'
                       when 322 then '专业暂估价' when 331 then '计日工' when 332 then '计日工'
                       when 333 then '计日工' when 41 then '规费' when 51 then '税金' end
             || '存在【增加项】，与招标文件清单不一致',
           '', z.FYBM, z.MC, z.MC, '', 1
      from ZT_ZYFYMXB z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
      left join M_ZYFYMXB m on m.ZYID = z.ZYID and m.FYLB = z.FYLB and ifnull(m.BZ, '') not in ('GF', 'SJ')
                           and trim(ifnull(m.MC, '无')) = trim(ifnull(z.MC, '无'))
     where z.FYLB in (21, 31, 322, 331, 332, 333, 41, 51) and ifnull(z.BZ, '') not in ('GF', 'SJ')
       and m.ID is null
    union
    -- 6. Deleted fee item: the mirror of 5.
    select m.ZYID, mz.ZYMC,
           case m.FYLB when 21 then 7 when 31 then 9 when 321 then 10 when 322 then 11
                       when 331 then 12 when 332 then 12 when 333 then 12 when 41 then 4 when 51 then 4 end,
           1, 0,
           case m.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 321 then '材料暂估价'
                       when 322 then '专业暂估价' when 331 then '计日工' when 332 then '计日工'
                       when 333 then '计日工' when 41 then '规费' when 51 then '税金' end,
           case m.FYLB when 21 then '总价措施费（组织措施费）' when 31 then '暂列金额' when 321 then '材料暂估价'
                       when 322 then '专业暂估价' when 331 then '计日工' when 332 then '计日工'
                       when 333 then '计日工' when 41 then '规费' when 51 then '税金' end
             || '存在【删除项】，与招标文件清单不一致',
           '', m.FYBM, m.MC, '', m.MC, 1
      from M_ZYFYMXB m
      join M_ZYXX mz on mz.ZYID = m.ZYID
      left join ZT_ZYFYMXB z on z.ZYID = m.ZYID and z.FYLB = m.FYLB and ifnull(z.BZ, '') not in ('GF', 'SJ')
                            and trim(ifnull(z.MC, '无')) = trim(ifnull(m.MC, '无'))
     where m.FYLB in (21, 31, 322, 331, 332, 333, 41, 51) and ifnull(m.BZ, '') not in ('GF', 'SJ')
       and z.ID is null
    union
    -- 7. Changed rate of an organisational measure or the service fee.
    select z.ZYID, zy.ZYMC,
           case z.FYLB when 21 then 7 else 13 end, 1, z.ID,
           case z.FYLB when 21 then '总价措施' else '总承包服务费' end,
           '费率与招标文件不一致', '', z.FYLB, z.MC, z.DJ, m.DJ, 1
      from ZT_ZYFYMXB z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
      join M_ZYFYMXB m on m.ZYID = z.ZYID and m.FYLB = z.FYLB and ifnull(m.MC, '') = ifnull(z.MC, '')
     where z.FYLB in (21, 34) and ifnull(m.MC, '') <> '' and round(z.DJ, 5) <> round(m.DJ, 5)
    union
    -- 8. Added main material: a warning only; review materials (PSCL 1) are
    -- left out on both sides.
    select z.ZYID, zy.ZYMC, 14, 1, z.ID, '主要材料',
           '主要材料存在【增加项】，与招标文件清单不一致', '', z.CJBH, z.CJMC, z.CJMC, '', 0
      from ZT_CJHZB z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
      left join M_CJHZB m on m.ZYID = z.ZYID and m.CJBH = z.CJBH and m.ZYCL = 1 and m.PSCL <> 1
                         and trim(ifnull(m.CJMC, '无')) = trim(ifnull(z.CJMC, '无'))
                         and trim(ifnull(m.GG, '无')) = trim(ifnull(z.GG, '无'))
                         and trim(ifnull(m.DW, '无')) = trim(ifnull(z.DW, '无'))
     where z.ZYCL = 1 and z.PSCL <> 1 and m.ID is null
    union
    -- 9. Deleted main material: the mirror of 8, an error.
    select m.ZYID, mz.ZYMC, 14, 1, 0, '主要材料',
           '主要材料存在【删除项】，与招标文件清单不一致', '', m.CJBH, m.CJMC, '', m.CJMC, 1
      from M_CJHZB m
      join M_ZYXX mz on mz.ZYID = m.ZYID
      left join ZT_CJHZB z on z.ZYID = m.ZYID and z.CJBH = m.CJBH and z.ZYCL = 1
                          and trim(ifnull(z.CJMC, '无')) = trim(ifnull(m.CJMC, '无'))
                          and trim(ifnull(z.GG, '无')) = trim(ifnull(m.GG, '无'))
                          and trim(ifnull(z.DW, '无')) = trim(ifnull(m.DW, '无'))
     where m.ZYCL = 1 and z.ID is null
    union
    -- 10. Changed fixed rate: a rate the tender fixes (FLTBBZ 1) against the
    -- working row of the same mark.
    select m.ZYID, mz.ZYMC, 4, 1, z.ID, '单位工程信息',
           '费率存在【修改项】，与招标文件清单不一致', '', m.FYBM, m.FYMC, z.JFXS, m.JFXS, 1
      from M_ZYFYB m
      join M_ZYXX mz on mz.ZYID = m.ZYID
      join ZT_ZYFYB z on z.ZYID = m.ZYID and z.BZ = m.BZ
     where m.FLTBBZ = '1' and ifnull(z.JFXS, '') <> ifnull(m.JFXS, '')
    union
    -- 11. Main material without quantity or price.
    select z.ZYID, zy.ZYMC, 14, 1, z.ID, '主要材料',
           '主要材料清单项数量和市场价未填报或填报为负数', '', z.CJBH, z.CJMC, '', '', 1
      from ZT_CJHZB z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
     where z.ZYCL = 1
       and (z.HL is null or cast(z.HL as real) < 0 or z.SCJ is null or cast(z.SCJ as real) <= 0)
    union
    -- 13. Stored unit totals: the fee summary row of a mark against the unit
    -- project's column for it, exactly.
    select z.ZYID, zy.ZYMC, 4, 1, z.ID, '单位工程信息',
           '单位工程信息中的【' || trim(z.FYMC) || '】保存值不一致', '', z.FYBM, trim(z.FYMC),
           case z.BZ when 'FBFX' then zy.FBFXQD when 'CSXM' then zy.CSXMQD when 'JSCS' then zy.JSCSHJ
                     when 'QDAWF' then zy.AQWMFHJ when 'QTXM' then zy.QTXMQD when 'GF' then zy.QDGF
                     when 'SJ' then zy.QDSJ when 'GCZJ' then zy.ZYZJ end,
           z.JE, 1
      from ZT_ZYFYB z
      join ZT_ZYXX zy on zy.ZYID = z.ZYID
     where z.BZ in ('FBFX', 'CSXM', 'JSCS', 'QDAWF', 'QTXM', 'GF', 'SJ', 'GCZJ')
       and ifnull(z.JE, 0) <> ifnull(case z.BZ when 'FBFX' then zy.FBFXQD when 'CSXM' then zy.CSXMQD
                                               when 'JSCS' then zy.JSCSHJ when 'QDAWF' then zy.AQWMFHJ
                                               when 'QTXM' then zy.QTXMQD when 'GF' then zy.QDGF
                                               when 'SJ' then zy.QDSJ when 'GCZJ' then zy.ZYZJ end, 0)
    union
    -- 12. Safety fee: the organisational measures of LB 0 against the unit's
    -- summary row, which may hold the whole sum or its half.
    select s.ZYID, zy.ZYMC, 7, 1, s.ID, '总价措施费',
           '总价措施中的安全文明施工费与单位工程汇总中的安全文明施工费不一致', '', s.FYBM, f.FYMC, '', '', 1
      from (select ZYID, min(ID) as ID, FYBM, sum(JE) as S
              from ZT_ZYFYMXB where FYLB = 21 and LB = 0 group by ZYID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
      join ZT_ZYFYB f on f.ZYID = s.ZYID and f.FYLB = '2.1'
     where cast(ifnull(s.S, 0) as real) <> cast(ifnull(f.JE, 0) as real)
       and cast(ifnull(s.S, 0) as real) * 0.5 <> cast(ifnull(f.JE, 0) as real)
  ) u on u.ZYID = zy.ZYID
